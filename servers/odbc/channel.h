// The server's side of the shared-memory channel: the three semaphores
// (named POSIX semaphores, or inherited eventfd counters), the mapped
// area, the server's own frame buffer, and the receive and send of one
// frame.
//
// SEM2 tells the server that a request stands in the area, SEM3 that the
// area may take a reply, SEM1 (released by the server) that a reply
// stands there.  Every wait is taken in one-second slices, each followed
// by a check that the driver (the process that started the server) is
// still there: a driver that has gone makes the wait fail.
#pragma once
#include <cstdint>

#include "servers/odbc/frame.h"

namespace kor::odbc {

// Opens the objects by name, in the order of the command line (SEM2, SEM3,
// SEM1, area); a name without a leading '/' gets one.  0, or -1 when any
// of them cannot be opened (nothing is kept open then).
int open_named_channel(const char *sem2, const char *sem3, const char *sem1, const char *area);
// Takes inherited descriptors in the same order: three eventfd counters
// and the area's descriptor.  0, or -1 when one of them is not open.
int open_inherited_channel(int sem2, int sem3, int sem1, int area);
// Maps the area for reading and writing.  0, or -1 when it is not exactly
// kAreaSize bytes long or cannot be mapped.
int map_channel();
// Closes the semaphores, unmaps the area and closes its descriptor (each
// only when open).
void close_channel();

// The process whose end makes every wait fail (the driver): the parent at
// start-up unless a test names another.
void watch_driver(int pid);

// The frame buffer: kAreaSize bytes and one more for the NUL behind the
// data.  Requests are read into it and replies built in it.
unsigned char *frame_buffer();
inline unsigned char *frame_data() { return frame_buffer() + kHeaderSize; }
// Word 1, 2 or 3 (n = 1..3) of the frame in the buffer, signed.
int frame_word(int n);

// Writes the header into the frame buffer and, unless data is the
// buffer's own data part, copies length bytes of it behind the header
// (a length outside 0..kDataMax is cut to the nearest bound).
void put_frame(int word1, int word2, const void *data, int length);
// Sends the frame in the buffer: waits for SEM3, copies the header and
// the data into the area, releases SEM1.  0, or -1 (the reply is lost).
int send_frame();
// Receives the next request into the frame buffer, with a NUL behind its
// data.  0, or -1 when the wait fails, the driver has gone, or the length
// word lies outside 0..kDataMax (nothing copied then); errno tells why.
int read_head();
// Overwrites the data of the request in the area (a request that carried
// a secret, read already).
void wipe_area_data(int length);

}  // namespace kor::odbc
