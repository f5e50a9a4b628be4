// File names reach the client library in the process's locale character set.
#pragma once

// Makes the process's character type locale UTF-8 (the environment's when it is UTF-8, else
// "C.UTF-8"), so that database and backup file names such as "ção.fdb" pass the client
// library's conversion. Call once at program start, before any attachment. True when the
// locale is UTF-8 afterwards.
bool fbUseUtf8FileNames();
