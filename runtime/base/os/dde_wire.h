// The frames of a DDE conversation over a local socket, shared by the
// client layer and the peers that serve a service.  A frame is a 4-byte
// big-endian length of what follows, a kind byte and the body:
//
//   client to peer             peer to client
//   'I' topic                  'A' accepted (initiate, execute, poke)
//   'E' command and its NUL    'D' the value of a requested item
//   'P' item, NUL, data, NUL   'N' not processed (refused)
//   'R' item
//   'T' (empty): the conversation ends, no answer
//
// One connection carries one conversation; the service is the socket's
// name in the service directory.
#pragma once
#include <cstdint>
#include <string>

namespace kor::dde_wire {

inline constexpr char kInitiate = 'I';
inline constexpr char kExecute = 'E';
inline constexpr char kPoke = 'P';
inline constexpr char kRequest = 'R';
inline constexpr char kTerminate = 'T';
inline constexpr char kAccepted = 'A';
inline constexpr char kData = 'D';
inline constexpr char kRefused = 'N';

inline constexpr uint32_t kHeaderSize = 4;
// A frame longer than this is not one of ours: the connection is dropped.
inline constexpr uint32_t kMaxFrame = 65536;

// The bytes of one frame.
std::string frame(char kind, const std::string& body);

// Takes one whole frame off the front of buf when it holds one: 1 and the
// kind and body; 0 when more bytes are needed; -1 when the length is bad.
int take_frame(std::string& buf, char& kind, std::string& body);

// The service directory: KORDDEDIR, else $XDG_RUNTIME_DIR/korvel-dde;
// empty when neither is set.
std::string service_dir();

// A name a service may have: not empty, no '/', not starting with '.'.
bool valid_service_name(const std::string& name);

}  // namespace kor::dde_wire
