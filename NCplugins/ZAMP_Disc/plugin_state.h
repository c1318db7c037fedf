// The discovery plug-in's process-wide objects.  They are made once and
// never destroyed: the library is kept loaded (it is linked not to unload)
// because its detached network thread uses them until the process ends.
#pragma once

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "model_table.h"
#include "server.h"

namespace zamp {

using io_work = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;

struct PluginState {
  ModelTable model_table;
  std::string csv_text;
  std::mutex servers_mutex;  // guards servers and the two pointers below
  std::map<uint32_t, std::shared_ptr<server>> servers;
  std::shared_ptr<boost::asio::io_context> io_service_ptr;
  std::shared_ptr<io_work> io_work_ptr;
  bool registered = false;  // the table is loaded; never reloaded while the network thread reads it
};

PluginState& State();

// The library's module handle, set by the entry point.
extern void* module_handle;

}  // namespace zamp
