// SIGINT and SIGTERM under the client library.
#pragma once

// The client library catches SIGINT and SIGTERM itself and then shuts down every attachment of
// the process, cutting the statement under way ("connection shutdown"). After this call it asks
// OnSignal instead and keeps the attachments, so that the program can stop at a point of its
// own choosing. OnSignal runs on the library's shutdown thread. Call once, at program start.
// False when the library refused the registration.
bool fbKeepAttachmentsOnSignal(void (*OnSignal)());
