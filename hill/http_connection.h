#pragma once

// The hill's HTTP server: cpp-httplib's, with its own reading of a
// connection. The library reads a connection through a buffer that it makes
// anew for each request, so that a request sent in the same write as the
// one before it (pipelined) was lost with that buffer; here one buffer
// lasts as long as the connection, and the requests are answered one after
// the other, in order. A handler can also end the connection after its
// answer, which the library cannot: it keeps a connection open whatever
// the answer says.

#include <httplib.h>

#include <cstddef>

class HillHttpServer : public httplib::Server {
 public:
  // Ends the connection being served on this thread once the answer to its
  // request has been sent. With `bodyUnread` (the request's body was not
  // read whole), what the client still sends of it is read and dropped for
  // a moment before the connection is closed, so that a client that sends
  // its whole body before it reads gets the answer rather than a reset.
  static void closeAfterAnswer(bool bodyUnread = false);

 private:
  bool process_and_close_socket(socket_t sock) override;
};

// Why a request's head is refused before the library reads its body, or
// nothing when it may be read: a Content-Length given more than once, or
// together with Transfer-Encoding (which a proxy and the hill could read
// differently), or one that is not a number.
const char* framingFault(const httplib::Request& request);
