#pragma once
// The scenario page of the tests of pasted and dropped files: it reports what
// its paste and drag events carry.

namespace httplib {
class Server;
}

namespace devservice {

void add_transfer_page(httplib::Server& server);

}  // namespace devservice
