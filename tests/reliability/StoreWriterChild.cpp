// reliability_store_writer STORE_FILE: writes app and script entries to the key/value store
// without end, continuing after the highest index already stored. After each committed
// write it prints "committed N" on stdout, after "started" first thing. The crash-safety test kills it at random points.
#include <cstdio>
#include <string>

#include "StoreEntry.h"
#include "platform/device/KeyValueStore.h"

int main(int _argc, char** _argv) {
    if (_argc != 2) return 2;
    std::printf("started\n");
    std::fflush(stdout);
    auto store = device::KeyValueStore::Open(_argv[1]);
    if (!store) {
        std::printf("failed %s\n", store.Error().c_str());
        return 1;
    }
    auto& app = store.Value()->App();
    auto& script = store.Value()->Script();
    for (long index = app.GetInt("next");; ++index) {
        if (!app.SetString(reliability::EntryKey(index), reliability::EntryValue(index))) return 1;
        if (!script.SetString(reliability::EntryKey(index), reliability::EntryValue(index))) return 1;
        if (!app.SetInt("next", index + 1)) return 1;
        std::printf("committed %ld\n", index);
        std::fflush(stdout);
    }
}
