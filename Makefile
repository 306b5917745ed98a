# Front door: `make run` and `make test` install what is missing, build and go.
.PHONY: all deps test-deps build release-build run test bench install deb deb-build format tidy clean

BUILD_DIR ?= build
TEST_DIR  ?= build-test
GCC_DIR   ?= build-gcc
DEB_DIR   ?= build-deb
# `make install PREFIX=/usr DESTDIR=/tmp/root` as for any program.
PREFIX    ?= /usr/local
DESTDIR   ?=
# Warnings are errors in `make test` (and so in CI), which sets this to ON;
# a user's build keeps them warnings, whatever a newer compiler warns of.
WERROR    ?= OFF

# Debian's flags for a package's build (fortify, the stack protector, relro
# and bind-now), as dpkg-buildflags gives them; bench/RESULTS.md has what
# bind-now costs at start-up.
DEB_BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+bindnow dpkg-buildflags

all: build

# What building needs; what the tests need besides.
deps:
	@./scripts/install-deps.sh

test-deps:
	@./scripts/install-deps.sh --test

build: deps release-build

# The release build, without the tests (they need more than building does).
release-build:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR)
	cmake --build $(BUILD_DIR) --target quire

run: build
	cd examples && ../$(BUILD_DIR)/quire

# The release build (g++) is built too, so that `make run` stays green, and
# the package's build, which a test installs, packages and runs. The tests,
# benchmarks and header checks are compiled by both compilers: with g++ (not
# run), and with clang under the sanitizers, where they run. Every build
# here takes warnings as errors.
test: test-deps
	$(MAKE) --no-print-directory release-build deb-build WERROR=ON
	cmake -S . -B $(GCC_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
	cmake --build $(GCC_DIR) --target all benchmarks
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DCMAKE_CXX_COMPILER=clang++ -DQUIRE_SANITIZE=ON -DQUIRE_FUZZ=ON \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON \
	  -DQUIRE_RELEASE_BINARY=$(abspath $(BUILD_DIR))/quire \
	  -DQUIRE_PACKAGE_BUILD_DIR=$(abspath $(DEB_DIR))
	cmake --build $(TEST_DIR) --target all benchmarks
	cd $(TEST_DIR) && ctest --output-on-failure -j2

# bin/quire, its manual pages and share/doc/quire under $(DESTDIR)$(PREFIX).
install: build
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD_DIR) --prefix '$(PREFIX)'

# A Debian package, in $(DEB_DIR): install it with
# `sudo apt install ./$(DEB_DIR)/quire_*.deb`. It is the release build with
# Debian's build flags and libtinfo linked shared, as Debian links it.
deb: deps deb-build
	cd $(DEB_DIR) && cpack -G DEB

deb-build:
	cmake -S . -B $(DEB_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUIRE_STATIC_TINFO=OFF \
	  -DBUILD_TESTING=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=$(WERROR) \
	  -DCMAKE_CXX_FLAGS="$$($(DEB_BUILDFLAGS) --get CPPFLAGS) $$($(DEB_BUILDFLAGS) --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$($(DEB_BUILDFLAGS) --get LDFLAGS)"
	cmake --build $(DEB_DIR) --target quire

bench: build
	cmake --build $(BUILD_DIR) --target benchmarks
	./bench/run.sh $(BUILD_DIR)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

tidy:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON
	clang-tidy -p $(BUILD_DIR) $$(git ls-files 'src/*.cpp')

clean:
	rm -rf $(BUILD_DIR) $(TEST_DIR) $(GCC_DIR) $(DEB_DIR)
