// The backup as apply takes it, alone: bench_backup DATABASE FILE (SYSDBA, embedded or a
// server's "host:path"). Prints the seconds it took.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "engine/access/client/fb_client.h"
#include "engine/access/client/fb_service.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_backup DATABASE FILE\n");
    return 2;
  }
  FbDatabase db;
  db.setDatabaseName(argv[1]);
  db.params().add("user_name=SYSDBA");
  const auto start = std::chrono::steady_clock::now();
  try {
    fbBackupDatabase(db, argv[2]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    std::_Exit(1);
  }
  std::printf("%.2f s\n",
              std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  std::fflush(stdout);
  // The embedded engine's teardown at exit sometimes crashes a program that used only its
  // services; the backup is complete and closed by now.
  std::_Exit(0);
}
