// DDE conversations as a client: up to 100 at once, each owned by the
// program that opened it, with a service reached through a local socket of
// its name in the service directory (dde_wire.h).  Results are 1 for
// success and 0 for failure; dde_last_error tells why the last one failed.
#pragma once
#include <cstdint>

namespace kor {

// The error codes of the last failure.
inline constexpr int kDdeDataTimeout = 0x4002;    // request not answered in time
inline constexpr int kDdeExecTimeout = 0x4005;    // execute not answered in time
inline constexpr int kDdeNotProcessed = 0x4009;   // the peer refused
inline constexpr int kDdeNoConversation = 0x400A; // no such service, or it refused
inline constexpr int kDdePokeTimeout = 0x400B;    // poke not answered in time
inline constexpr int kDdePeerGone = 0x400E;       // the peer went away

inline constexpr int kDdeConversations = 100;

// The program that is current (an opaque token the interpreter gives):
// new conversations are its own, and only it may use them.
void dde_set_program(const void *program);

// Texts come as pointer and length (0: up to the NUL); trailing
// blanks are removed.

// Service and topic (at most 99 characters each): the conversation number
// 1..100, or 0.
int dde_initiate(const char *service, int service_length, const char *topic, int topic_length);

// The command (at most 511 characters) with its NUL.  Waits without a
// practical limit, but ends (0) when the program is asked to close or the
// peer goes away.
int dde_execute(int conversation, const char *command, int length);

// Data (at most 511 characters) with its NUL to the item (at most 79).
// Waits at most 90 seconds of the program's clock.
int dde_poke(int conversation, const char *item, int item_length, const char *data,
             int data_length);

// The item's value into out (size bytes with the NUL), tabs as blanks and
// ended at any other control character; 0 when it does not fit.  Waits at
// most 90 seconds of the program's clock.
int dde_request(int conversation, const char *item, int item_length, char *out, int size);

// Ends the conversation and frees its number.
int dde_terminate(int conversation);

// Ends every conversation of the current program.
void dde_terminate_program();

// The code of the last failure; 0 while DDE was never used.
int dde_last_error();

}  // namespace kor
