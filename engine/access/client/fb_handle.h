#pragma once

// The client library's handle type, without pulling its header into every user of the layer
// (the implementation files check that both agree).
#if defined(_LP64) || defined(__LP64__) || defined(__arch64__) || defined(_WIN64)
using FbRawHandle = unsigned int;
#else
using FbRawHandle = void*;
#endif
