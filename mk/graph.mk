# `make demo-graph` (run by `make demo`): the sample network as a picture,
# build/sample/network.svg, drawn by Graphviz from what `kest graph` writes
# (build/sample/network.dot). Graphviz comes with the demo's packages
# (mk/debian.pkgs); without it this says how to get it.
.PHONY: demo-graph

demo-graph: deps
	@test -f $(BUILD)/CMakeCache.txt || cmake -S . -B $(BUILD) -DKEST_BUILD_TESTS=OFF
	cmake --build $(BUILD) -j $(JOBS) --target kest sample_data
	$(BUILD)/src/kest/kest graph $(SAMPLE) -o $(BUILD)/sample/network.dot --force
	@if command -v dot >/dev/null 2>&1; then \
	  dot -Kneato -Tsvg $(BUILD)/sample/network.dot -o $(BUILD)/sample/network.svg && \
	  echo "The sample network, drawn: $(BUILD)/sample/network.svg (open it in a web browser)"; \
	else \
	  echo "Graphviz is not installed, so $(BUILD)/sample/network.svg is not drawn."; \
	  echo "Install it (sudo apt-get install graphviz) and run make demo-graph."; \
	fi
