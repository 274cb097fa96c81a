# KORVEL-4GL: set up, build, test and run the demo.
#   make test   install missing packages, build, run every test in parallel
#   make demo   the same set-up, then run the shipped demo
#   make asan   build and test under AddressSanitizer + UBSan
#   make bench  build and run the benchmarks

BUILD   ?= build
ASAN    ?= build-asan
JOBS    ?= $(shell nproc)
PACKAGES = cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev \
           libbenchmark-dev libsqlite3-dev sqlite3 \
           xsltproc libxml2-utils libxslt1-dev libcrypt-dev \
           qt6-base-dev xvfb xauth fonts-liberation2 libxcb1-dev

.PHONY: all deps configure build test demo asan bench clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; \
	  if [ "$$(id -u)" = 0 ]; then SUDO=; else SUDO=sudo; fi; \
	  $$SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq $$missing; \
	fi

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 900

demo: build
	sh tools/demo/run_demo.sh $(BUILD)

$(ASAN)/build.ninja:
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKOR_SANITIZE=ON -DKOR_BENCH=OFF

asan: deps $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)
	cd $(ASAN) && ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest -j $(JOBS) --output-on-failure --timeout 1800

bench: build
	@for b in $(BUILD)/bench-bin/*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD) $(ASAN)
