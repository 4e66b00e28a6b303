#pragma once
// One connection: reads its requests one after another, hands each to the
// route table and writes the reply. The only code that touches the socket.
#include <memory>
#include <string>
#include <variant>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http/message.hpp>

#include "web/routes.hpp"
#include "web/server.hpp"

namespace brixom::web {

// Serves the connection on a thread of its own; `ctx` is the connection's
// private I/O context, which owns `socket`.
void startSession(std::shared_ptr<boost::asio::io_context> ctx, boost::asio::ip::tcp::socket socket,
                  std::shared_ptr<const Dispatch> dispatch, ServerOptions options);

// The request value for a parsed header, or the status to refuse it with
// (400 for a target that is neither origin- nor absolute-form or holds a
// malformed escape, 505 for an HTTP version other than 1.0 and 1.1).
std::variant<Request, unsigned> requestFromHeader(const boost::beast::http::request_header<>& header,
                                                   const std::string& peer);

// The status line and header block of a reply, as sent.
std::string serializeHead(const Reply& reply, unsigned version, bool keepAlive, bool headRequest);

}  // namespace brixom::web
