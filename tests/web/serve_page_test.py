#!/usr/bin/python3
"""kest serve's page in a real browser: headless Chromium, driven through
Selenium, against the real server on a loopback port.

    tests/web/serve_page_test.py [BUILD_DIR]     (default: build)

Searches a station and opens it, plans 渋谷 to 浅草 on the sample and reads
the total, clicks a station on the map, and shows a hostile name as text. A
screenshot of each view is left in BUILD_DIR/serve-page/ for a person to look
at. Exits 0 when every check holds.
"""
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.common.exceptions import NoAlertPresentException
from selenium.webdriver.common.by import By
from selenium.webdriver.support import expected_conditions as ec
from selenium.webdriver.support.ui import WebDriverWait

BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
KEST = os.path.join(BUILD, "src/kest/kest")
SAMPLE = os.path.join(BUILD, "sample/network.dat")
SHOTS = os.path.join(BUILD, "serve-page")
HOSTILE = "<img src=x onerror=alert(1)>"

# A network whose names are markup: they must show as the characters they are.
HOSTILE_DESC = f"""station "{HOSTILE}" あいう
station 東京 とうきょう
route "<b>線</b>" xfer=3 seg=2
sta "{HOSTILE}" 東京
auto
"""


class Server:
    """kest serve on a port the system chooses, ended by SIGTERM."""

    def __init__(self, *files):
        self.proc = subprocess.Popen([KEST, "serve", "--port", "0", *files],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        m = re.search(r"http://127\.0\.0\.1:(\d+)/", line)
        if not m:
            self.proc.kill()
            raise RuntimeError("kest serve did not start: " + line + self.proc.stderr.read())
        self.url = m.group(0)

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            return -1


def browser(profile):
    options = webdriver.ChromeOptions()
    for arg in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + profile, "--window-size=1280,900"]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    chromium = shutil.which("chromium") or "/usr/bin/chromium"
    options.binary_location = chromium
    driver = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    return webdriver.Chrome(service=Service(driver), options=options)


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        os.makedirs(SHOTS, exist_ok=True)
        cls.tmp = tempfile.mkdtemp(prefix="kest-page-")
        desc = os.path.join(cls.tmp, "hostile.txt")
        with open(desc, "w", encoding="utf-8") as f:
            f.write(HOSTILE_DESC)
        cls.hostile = os.path.join(cls.tmp, "hostile.dat")
        subprocess.run([KEST, "build", desc, "-o", cls.hostile], check=True)
        cls.server = Server(SAMPLE, cls.hostile)
        cls.driver = browser(os.path.join(cls.tmp, "profile"))
        cls.driver.set_page_load_timeout(30)
        cls.wait = WebDriverWait(cls.driver, 15)

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        status = cls.server.stop()
        shutil.rmtree(cls.tmp, ignore_errors=True)
        assert status == 0, f"kest serve ended with {status}"

    def open(self, fragment):
        self.driver.get(self.server.url + fragment)

    def shot(self, name):
        self.driver.save_screenshot(os.path.join(SHOTS, name + ".png"))

    def text_of(self, css):
        return self.wait.until(ec.visibility_of_element_located((By.CSS_SELECTOR, css))).text

    # The first search hit once the results (replaced at every key) show text.
    def first_hit(self, text):
        self.wait.until(ec.text_to_be_present_in_element((By.CSS_SELECTOR, "#results a.hit"), text))
        return self.driver.find_element(By.CSS_SELECTOR, "#results a.hit")

    def test_1_overview(self):
        self.open("#/overview")
        self.wait.until(ec.text_to_be_present_in_element((By.ID, "verdict"), "no notices"))
        self.assertIn("45", self.text_of("#counts"))
        self.shot("overview")

    def test_2_search_and_open_a_station(self):
        self.open("#/overview")
        box = self.wait.until(ec.element_to_be_clickable((By.ID, "search")))
        box.clear()
        box.send_keys("シブ")  # katakana finds the reading しぶや
        hit = self.first_hit("渋谷")
        self.shot("search")
        hit.click()
        self.wait.until(ec.text_to_be_present_in_element((By.ID, "station-name"), "渋谷"))
        self.assertEqual(self.text_of("#station-reading"), "しぶや")
        routes = [a.text for a in self.driver.find_elements(By.CSS_SELECTOR, "main table a.route")]
        self.assertIn("東京メトロ銀座線", routes)
        self.shot("station")

    def test_3_plan_a_route(self):
        self.open("#/plan")
        self.wait.until(ec.element_to_be_clickable((By.ID, "plan-from"))).send_keys("渋谷")
        self.driver.find_element(By.ID, "plan-to").send_keys("浅草")
        self.driver.find_element(By.ID, "plan-go").click()
        self.wait.until(ec.text_to_be_present_in_element((By.ID, "plan-total"), "total"))
        self.assertEqual(self.text_of("#plan-total"), "total 19")
        stations = [a.text for a in self.driver.find_elements(By.CSS_SELECTOR, "#plan-result table a.station")]
        self.assertEqual(stations[0], "渋谷")
        self.assertEqual(stations[-1], "浅草")
        # The path on the map: its eight stations marked, no other.
        self.wait.until(ec.presence_of_element_located((By.CSS_SELECTOR, "#map g.node.on-path")))
        marked = {g.get_attribute("data-station") for g in self.driver.find_elements(By.CSS_SELECTOR, "#map g.node.on-path")}
        self.assertEqual(marked, {"10", "11", "12", "13", "0", "1", "3", "33"})
        self.shot("plan")

    def test_4_click_a_station_on_the_map(self):
        self.open("#/map")
        node = self.wait.until(ec.element_to_be_clickable((By.CSS_SELECTOR, "#map g.node[data-station='33']")))
        self.shot("map")
        node.click()
        self.wait.until(ec.text_to_be_present_in_element((By.ID, "station-name"), "浅草"))
        self.shot("map-station")

    def test_5_reports(self):
        self.open("#/report?kind=4")
        self.wait.until(ec.text_to_be_present_in_element((By.ID, "report-text"), "JR山手線 10"))
        self.shot("report")

    def test_6_hostile_names_are_text(self):
        self.open("#/station/0?file=1")
        self.wait.until(ec.text_to_be_present_in_element((By.ID, "station-name"), HOSTILE))
        self.assertEqual(self.text_of("#station-name"), HOSTILE)
        self.assertIn("<b>線</b>", self.driver.find_element(By.TAG_NAME, "main").text)
        box = self.driver.find_element(By.ID, "search")
        box.clear()
        box.send_keys("<img")
        self.first_hit(HOSTILE)
        time.sleep(0.5)  # what an injected element would have run by now
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "main img, #results img, main b"), [])
        with self.assertRaises(NoAlertPresentException):
            self.driver.switch_to.alert.text
        self.assertEqual(self.driver.execute_script("return document.querySelectorAll('img').length"), 0)
        self.shot("hostile")


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=2)
