# The two commands of the README. Both install what is missing first.
ARGS ?=
JOBS ?= $(shell nproc)

.PHONY: run test deps release ci clean fuzz

deps:
	@scripts/install-deps

release: deps
	@cmake --preset release >/dev/null
	@cmake --build --preset release -j $(JOBS)

run: release
	@./build/release/src/varneth-launcher $(ARGS)

ci: deps
	@cmake --preset ci >/dev/null

# A group that fails runs once more, so that a failure of the machine's timing does not
# stop the run. A real failure fails twice, and the first try stays in the log.
test: ci
	@scripts/check-layers
	@scripts/unwired-headers --faults
	@scripts/clang-syntax
	@# The fuzz tree is configured (not built) as `make fuzz` configures it, so that a
	@# configure it no longer passes is seen here rather than on the day someone fuzzes.
	@CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1" -DVARNETH_FUZZ=ON >/dev/null
	@start=$$(date +%s); \
	cmake --build --preset ci -j $(JOBS) || exit 1; \
	built=$$(date +%s); \
	ctest --preset ci -j $(JOBS) --repeat until-pass:2; status=$$?; \
	echo "build time: $$((built - start)) s"; \
	echo "test time: $$(( $$(date +%s) - built )) s"; \
	scripts/build-figures build/ci; \
	scripts/slowest-tests build/ci; \
	exit $$status

# Every fuzz target for SECONDS each, a core each (clang, libFuzzer), on its growing corpus;
# `make test` only replays the corpora.
SECONDS ?= 600
fuzz: deps
	@JOBS=$(JOBS) scripts/fuzz $(SECONDS)

clean:
	rm -rf build
