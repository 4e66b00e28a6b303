/*
 * Starts the local server. It stores the arguments, resolves the executable's real path and puts
 * the program folders under its parent. It then creates the user folder and sends logging to a
 * file there. Next come platform set-up, the content-type lookup, the routes for the fixed
 * address, and the listening socket. A failed bind is taken as another instance already running.
 */
#include "app/startup.hpp"

#include "core/args.hpp"
#include "core/files.hpp"
#include "core/log.hpp"
#include "library/paths.hpp"
#include "setup/platform.hpp"
#include "web/mime.hpp"
#include "web/routes.hpp"
#include "web/server.hpp"

namespace brixom::app {

int run(std::vector<std::string> args) {
  setArguments(std::move(args));

  auto self = setup::executablePath();
  if (!self) log::fatal("cannot locate self: %v", self.error());
  // An unresolvable path is used as it stands.
  std::string exePath = setup::resolveLinks(*self).value_or(*self);

  const library::Paths paths = library::Paths::under(files::parentPath(exePath));

  if (auto made = files::createDirs(paths.userDir); !made) log::fatal("cannot create %s: %v", paths.userDir, made.error());

  // Without the log file, lines keep going to the standard error stream.
  log::openFile(files::joinPath(paths.baseDir, "server.log"));

  const bool background = hasArg("background");
  // A true result from platform set-up ends start-up with status 0 before anything is served.
  if (setup::platformSetup(exePath, paths.baseDir, background)) return 0;

  web::mime::setSystemTypeLookup(setup::contentTypeLookup());
  web::Dispatch routes = web::makeRoutes(paths, web::Site{listenHost, listenPort});

  std::string address = log::format("%s:%d", listenHost, listenPort);
  auto server = web::Server::listen(listenHost, listenPort);
  // A taken port ends quietly with status 0, and the user is told only when running in the
  // foreground.
  if (!server) {
    log::line("cannot bind %s: %v (already running?)", address, server.error());
    if (!background) setup::notifyAlreadyRunning();
    return 0;
  }

  log::line("Brixom Icon Library serving %s on http://%s", paths.baseDir, address);
  // serve returns only with a failure, which ends the process.
  Failure stopped = (*server)->serve(std::move(routes));
  log::fatal("server stopped: %v", stopped);
}

}  // namespace brixom::app
