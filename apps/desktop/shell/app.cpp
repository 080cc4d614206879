// Start-up: services, menu, managed state, router and set-up step are registered in that
// order; the generated context is built on its own 8 MiB thread; then the GTK application
// runs the event loop on the main thread until window "main" closes.
#include "app.hpp"

#include <glib-unix.h>
#include <pthread.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <thread>

#include "gtk_host.hpp"

namespace fennorbeck::host {

namespace {

struct Shell {
  AppConfig config;
  AppContext& ctx;
  GtkHost& host;
  PlatformServices& services;
  CommandBodies& bodies;
  bool set_up = false;
};

// The set-up step: once, when the shell is ready and before the page can call anything.
void setup(Shell& s) {
  if (s.config.self_update) {
    try {
      s.ctx.access.add_set_text(self_update_set_text());
    } catch (const std::exception& e) {
      // The set is compiled in; failing to parse it is a programming error.
      std::cerr << "the \"self-update\" permission set does not parse: " << e.what() << "\n";
      std::abort();
    }
  }
  try {
    s.bodies.setup();  // e.g. the quiet launcher refresh, on its own thread
  } catch (const std::exception& e) {
    std::cerr << "[setup] " << e.what() << "\n";
  }
}

void ensure_window(Shell& s) {
  if (s.host.main_window()) {
    gtk_window_present(s.host.main_window());
    return;
  }
  s.host.create_main_window();
  if (!s.set_up) {
    setup(s);
    s.set_up = true;
  }
  s.host.load_page();
}

gboolean on_terminate(gpointer data) {
  auto* s = static_cast<Shell*>(data);
  // Closing the window ends the application the ordinary way (exit status 0).
  if (s->host.main_window())
    gtk_window_close(s->host.main_window());
  else
    g_application_quit(g_application_get_default());
  return G_SOURCE_CONTINUE;
}

struct ContextJob {
  AppContext* ctx;
  const AppConfig* config;
  std::string failure;
  bool ok = false;
};

void* build_context_thread(void* data) {
  auto* job = static_cast<ContextJob*>(data);
  try {
    build_context_into(*job->ctx, *job->config);
    job->ok = true;
  } catch (const std::exception& e) {
    job->failure = e.what();
  } catch (...) {
    job->failure = "unknown error";
  }
  return nullptr;
}

}  // namespace

int run(int argc, char** argv) {
  ShellOptions options;
  std::vector<char*> app_argv;
  for (int i = 0; i < argc; ++i) {
    options.argv.emplace_back(argv[i]);
    if (i > 0 && std::strcmp(argv[i], "--smoke-test") == 0) {
      options.smoke_test = true;
      continue;
    }
    if (i > 0 && std::strncmp(argv[i], "--smoke-page=", 13) == 0) {
      const auto url = own_page_url(argv[i] + 13);
      if (!url) {
        std::cerr << "--smoke-page: not a page of the application: " << argv[i] + 13 << "\n";
        return 2;
      }
      options.smoke_test = true;
      options.smoke_page_url = *url;
      continue;
    }
    app_argv.push_back(argv[i]);
  }

  const AppConfig config = compiled_config();
  // Filled in by the context thread below; what is registered first only keeps a reference.
  AppContext ctx;
  ctx.config = config;
  ctx.dirs = app_dirs(config.identifier);
  GtkHost host(ctx, options);

  // 1. Platform services: dialog, fs, deep-link, shell, clipboard-manager, http; and (6) the
  //    updater and process services, which answer only once "self-update" grants them.
  auto services = std::make_unique<PlatformServices>(ctx, host, make_http_client());
  //    The table of services also registers (2) the sign-in sheet, which has no commands.
  // 3-5. Menu events, the home menu bar and the managed states belong to the command bodies.
  auto bodies = make_command_bodies(host);
  // 7. The router for the host's own commands.
  auto router = std::make_unique<CommandRouter>(*bodies, 4, config.self_update);
  host.attach(*bodies, *router, *services);

  // 9. The generated context, on a thread with an 8 MiB stack.
  ContextJob job{&ctx, &config, {}, false};
  pthread_attr_t attr;
  pthread_t thread;
  if (pthread_attr_init(&attr) != 0 || pthread_attr_setstacksize(&attr, 0x800000) != 0 ||
      pthread_create(&thread, &attr, build_context_thread, &job) != 0) {
    std::cerr << "unable to create thread with 8MiB stack\n";
    std::abort();
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!job.ok) {
    std::cerr << "error while building the generated application context: " << job.failure << "\n";
    return 101;
  }

  // 10. The application and its event loop.
  GApplicationFlags flags = G_APPLICATION_HANDLES_OPEN;
  if (options.smoke_test) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  GtkApplication* app = gtk_application_new(config.identifier.c_str(), flags);
  if (!app) {
    std::cerr << "error while running the application: cannot create the GTK application\n";
    std::abort();
  }
  Shell shell{config, ctx, host, *services, *bodies};
  g_signal_connect(app, "activate", G_CALLBACK(+[](GApplication*, gpointer data) {
                     ensure_window(*static_cast<Shell*>(data));
                   }),
                   &shell);
  // Deep links: "fennorbeck:" URLs given at launch or handed over by a second start.
  g_signal_connect(
      app, "open",
      G_CALLBACK(+[](GApplication*, GFile** files, gint n, const gchar*, gpointer data) {
        auto* s = static_cast<Shell*>(data);
        const bool at_launch = !s->host.main_window();
        std::vector<std::string> urls;
        for (gint i = 0; i < n; ++i) {
          char* uri = g_file_get_uri(files[i]);
          if (uri) urls.emplace_back(uri);
          g_free(uri);
        }
        s->services.deep_link_opened(urls, at_launch);
        ensure_window(*s);
      }),
      &shell);
  g_unix_signal_add(SIGTERM, on_terminate, &shell);
  g_unix_signal_add(SIGINT, on_terminate, &shell);
  // The start-up test ends the application through the app menu's Quit entry on SIGUSR2 (WebKit's
  // JavaScript engine takes SIGUSR1).
  if (options.smoke_test)
    g_unix_signal_add(
        SIGUSR2,
        +[](gpointer data) -> gboolean {
          static_cast<Shell*>(data)->host.smoke_activate_quit();
          return G_SOURCE_CONTINUE;
        },
        &shell);
  // The menu test asks for a menu item's activation (or the bar's state) on SIGHUP.
  if (options.smoke_test)
    g_unix_signal_add(
        SIGHUP,
        +[](gpointer data) -> gboolean {
          static_cast<Shell*>(data)->host.smoke_menu_request();
          return G_SOURCE_CONTINUE;
        },
        &shell);

  const int status =
      g_application_run(G_APPLICATION(app), static_cast<int>(app_argv.size()), app_argv.data());
  g_object_unref(app);
  return status;
}

}  // namespace fennorbeck::host
