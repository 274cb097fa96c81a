// Registry values named by a path, "/HKEY_LOCAL_MACHINE/Software/KORVEL/
// User Manuals/INSTALL_DIR": a hive, keys and a value name, separated by
// '/' or '\' (leading and repeated separators skipped), over the key store
// (runtime/base/platform/key_store.h).  Each call answers 0 on failure and
// shows nothing (runtime/base/platform/registry.cpp).
#pragma once

namespace kor {

// The longest string value read, in bytes with its terminating zero.
inline constexpr int kRegistryValueMax = 1023;

// The string value named by the path, copied into the buffer (an
// expandable one with its %NAME% variables expanded); the length copied
// counting the terminating zero, or 0 when nothing was read.
int registry_get(const char *path, char *buffer, int size);
// Writes the text as a string value, creating missing keys: 1, else 0.
int registry_set(const char *path, const char *text);
// The same as an expandable string (installers and tests).
int registry_set_expandable(const char *path, const char *text);
// Deletes the named value, or when there is none the subkey of that name:
// 1, else 0.
int registry_delete(const char *path);

}  // namespace kor
