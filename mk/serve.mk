# `make page-test`: kest serve's page in headless Chromium, driven through
# Selenium (tests/web/serve_page_test.py), on the build of `make build`;
# screenshots of each view go to $(BUILD)/serve-page/.
.PHONY: page-test

page-test: build
	/usr/bin/python3 tests/web/serve_page_test.py $(BUILD)
