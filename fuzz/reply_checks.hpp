#pragma once
// What every reply must satisfy, whichever route made it.
#include "program_folder.hpp"
#include "web/http.hpp"

namespace brixom::fuzz {

// Checks `reply` to `req` (aborting on a failure):
// - a file it streams lies inside the program folder, and its spans inside
//   the file;
// - Content-Length, when set, is the body's size;
// - a 206 reply's parts lie inside the file, each named by its Content-Range
//   (one part: the header; several: a multipart/byteranges body);
// - no header name or value holds CR, LF or NUL;
// - error replies of the static route carry no caching headers.
void checkReply(const web::Request& req, const web::Reply& reply, const ProgramFolder& folder);

}  // namespace brixom::fuzz
