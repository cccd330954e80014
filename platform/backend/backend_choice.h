// How every platform service picks its back end from its table: an environment
// variable holds a comma-separated list of names (case-insensitive); each named
// back end is started in turn and the first that starts is chosen. When the
// variable is unset or empty the service's default list is used.
#pragma once

#include <cstddef>
#include <type_traits>

namespace zb {

struct BackendSetting {
    const char* service;      // for messages: "window", "audio output"
    const char* variable;     // the environment variable, "ZBLIB_WINDOW"
    const char* defaultList;  // used when the variable is unset or empty; null: the table's first entry
};

// Starts entry `index` of the table; false with the reason written to `reason` (terminated) when it cannot.
using BackendStarter = bool (*)(void* context, int index, char* reason, size_t reasonSize);

struct BackendChoice {
    int index;  // the entry that started, -1 when none did
    // When one started: why the back ends listed before it did not ("" when the first did). When none
    // started: the message that says so, the same for every service.
    char reason[512];
};

// Walks the list for the table of `count` back ends named `names`; a null `start` starts every back end.
BackendChoice ChooseBackend(const BackendSetting& setting, const char* const* names, int count, BackendStarter start,
                            void* context);
// The same over the list given (a comma-separated list, as in the variable).
BackendChoice ChooseBackendFromList(const BackendSetting& setting, const char* list, const char* const* names,
                                    int count, BackendStarter start, void* context);

// ChooseBackend over a table whose entries (records or pointers to records) carry a `name`.
template <typename Entry, size_t Count>
BackendChoice ChooseBackend(const BackendSetting& setting, const Entry (&table)[Count], BackendStarter start,
                            void* context) {
    const char* names[Count];
    for (size_t i = 0; i < Count; ++i) {
        if constexpr (std::is_pointer_v<Entry>)
            names[i] = table[i]->name;
        else
            names[i] = table[i].name;
    }
    return ChooseBackend(setting, names, static_cast<int>(Count), start, context);
}

}  // namespace zb
