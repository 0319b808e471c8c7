# User-facing commands. The build itself is CMake + Ninja in build/.
BUILD ?= build
# The program alone, without tests, benchmarks or the development service
# (cmake -DBUILD_TESTING=OFF): what `make install` installs.
INSTALL_BUILD ?= build-install
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz`.
FUZZ_SECONDS ?= 300
JOBS ?= $(shell nproc)

.PHONY: all setup build test test-unit test-asan fuzz run demo bench install uninstall deb clean update-po

all: build

setup:
	@scripts/setup

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# Every test: unit tests and the GUI tests (which start their own Xvfb and bus).
test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit tests again, under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: setup
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DOMBRIX_GUI=OFF -DOMBRIX_SANITIZE=ON -DOMBRIX_BENCH=OFF
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L unit

# Every fuzz target in turn for FUZZ_SECONDS each, built with clang in
# $(FUZZ_BUILD)/; an input that finds a fault is kept in $(FUZZ_BUILD)/artifacts/
# and fails the run (see scripts/fuzz).
fuzz: setup
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) scripts/fuzz --build $(FUZZ_BUILD)

run: build
	$(BUILD)/ombrix-desktop

# The development service on a free loopback port and the program against it.
# Without a display it walks through pairing and one job under Xvfb by itself,
# with a scripted claude, and saves screenshots (see scripts/demo).
# DEMO_DISPLAY=wayland runs the program on Wayland (headless: on a private
# Weston); otherwise it runs on X11 headless and as the session picks on a desktop.
DEMO_DISPLAY ?=
demo: build
	scripts/demo --build $(BUILD) $(if $(filter wayland,$(DEMO_DISPLAY)),--wayland)

PREFIX ?= /usr/local
# Honours DESTDIR, as in `make install DESTDIR=/tmp/stage`. Installs only what
# building the program needs (scripts/setup --runtime), not the test toolchain.
install:
	@scripts/setup --runtime
	cmake -S . -B $(INSTALL_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(INSTALL_BUILD) -j $(JOBS)
	cmake --install $(INSTALL_BUILD)
	@printf '%s' "$(DESTDIR)" > $(INSTALL_BUILD)/install_destdir

# Removes every file the last `make install` put in place (CMake lists them in
# install_manifest.txt, without DESTDIR, which install_destdir keeps), then the
# program's own folders once they are empty. Per-user files stay: see
# README.md, "Removing".
uninstall:
	@test -f $(INSTALL_BUILD)/install_manifest.txt || \
	  { echo "uninstall: no $(INSTALL_BUILD)/install_manifest.txt: nothing was installed from here" >&2; exit 1; }
	@destdir=$$(cat $(INSTALL_BUILD)/install_destdir 2>/dev/null); \
	  sed "s|^|$$destdir|" $(INSTALL_BUILD)/install_manifest.txt | xargs -d '\n' rm -fv --; \
	  sed -n "s|^\(.*/ombrix-desktop\)/[^/]*/*[^/]*$$|$$destdir\1|p" $(INSTALL_BUILD)/install_manifest.txt | sort -u | \
	    while read -r folder; do find "$$folder" -depth -type d -empty -delete 2>/dev/null || true; done
	rm -f $(INSTALL_BUILD)/install_manifest.txt $(INSTALL_BUILD)/install_destdir

# The template of every marked text afresh (po/ombrix-desktop.pot), merged into
# each catalogue of po/LINGUAS; new texts come in untranslated, which the tests
# then report until they are translated.
update-po:
	po/extract po/ombrix-desktop.pot
	for language in $$(grep -v '^#' po/LINGUAS); do \
	  msgmerge --quiet --update --backup=none po/$$language.po po/ombrix-desktop.pot; \
	done

# The Debian package, built from debian/ as Debian would (scripts/build-deb):
# the package, its debug symbols (-dbgsym) and the .changes in $(BUILD)/deb/.
# Needs only the run-time's -dev packages and debhelper.
deb:
	@scripts/setup --runtime
	DEB_BUILD_OPTIONS="parallel=$(JOBS) $(DEB_BUILD_OPTIONS)" scripts/build-deb $(BUILD)/deb

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(INSTALL_BUILD)
