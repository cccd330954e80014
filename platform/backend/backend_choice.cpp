/*
 * Turns a list of names into the index of the first table entry that starts, gathering a reason
 * for each one that fails on the way. ChooseBackend settles which list applies and
 * ChooseBackendFromList walks it. Messages are built in fixed buffers and cut when too long, and
 * no state is kept between calls.
 */
#include "platform/backend/backend_choice.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/os/os.h"

namespace zb {

namespace {
// Appends to a terminated text, cutting what does not fit.
void Append(char* text, size_t size, const char* part) {
    size_t used = std::strlen(text);
    if (used + 1 >= size) return;
    snprintf(text + used, size - used, "%s", part);
}

void AppendReason(char* text, size_t size, const char* reason) {
    if (text[0]) Append(text, size, "; ");
    Append(text, size, reason);
}

// The name is a slice of the list without a terminator, so lengths are compared first; otherwise
// "sd" would match "sdl".
int FindName(const char* name, size_t length, const char* const* names, int count) {
    for (int index = 0; index < count; ++index)
        if (std::strlen(names[index]) == length && strncasecmp(names[index], name, length) == 0) return index;
    return -1;
}
}  // namespace

BackendChoice ChooseBackendFromList(const BackendSetting& setting, const char* list, const char* const* names,
                                    int count, BackendStarter start, void* context) {
    BackendChoice choice{-1, ""};
    const char* item = list;
    while (true) {
        const char* end = std::strchr(item, ',');
        size_t length = end ? static_cast<size_t>(end - item) : std::strlen(item);
        while (length > 0 && (*item == ' ' || *item == '\t')) ++item, --length;
        while (length > 0 && (item[length - 1] == ' ' || item[length - 1] == '\t')) --length;
        if (length > 0) {
            // Emptied for each item, so that a starter which fails without giving a reason can be
            // told apart below.
            char reason[256] = "";
            int index = FindName(item, length, names, count);
            if (index < 0) {
                snprintf(reason, sizeof(reason), "unknown %s back end \"%.*s\"", setting.service,
                         static_cast<int>(length), item);
            } else if (!start || start(context, index, reason, sizeof(reason))) {
                // Reasons already gathered from earlier items stay in the choice on success.
                choice.index = index;
                return choice;
            } else if (!reason[0]) {
                snprintf(reason, sizeof(reason), "the %s %s back end did not start", names[index], setting.service);
            }
            AppendReason(choice.reason, sizeof(choice.reason), reason);
        }
        // Blank items, as in "a,,b", are passed over without a reason.
        if (!end) break;
        item = end + 1;
    }
    // Reached without a reason only when every item was blank.
    if (!choice.reason[0]) snprintf(choice.reason, sizeof(choice.reason), "no %s back end named", setting.service);
    char known[160] = "";
    for (int index = 0; index < count; ++index) {
        if (index > 0) Append(known, sizeof(known), ", ");
        Append(known, sizeof(known), names[index]);
    }
    char settingText[256];
    snprintf(settingText, sizeof(settingText), " (%s=\"%s\"; back ends: %s)", setting.variable, list, known);
    Append(choice.reason, sizeof(choice.reason), settingText);
    return choice;
}

BackendChoice ChooseBackend(const BackendSetting& setting, const char* const* names, int count, BackendStarter start,
                            void* context) {
    const char* list = OsGetEnvironment(setting.variable);
    // The table's first name stands in when the service has no default list.
    if (!list || !*list) list = setting.defaultList ? setting.defaultList : count > 0 ? names[0] : "";
    return ChooseBackendFromList(setting, list, names, count, start, context);
}

}  // namespace zb
