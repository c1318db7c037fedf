// One pointer per thread, without the language's thread_local: in a library
// that the host loads at run time, thread_local needs a dynamic TLS block,
// which the leak checker of this toolchain misreads in threads still running
// at exit.  A slot is meant to live as long as the process (a function-local
// static); every thread starts with null.
#pragma once

namespace nc::platform {

class ThreadSlot {
 public:
  ThreadSlot();
  ~ThreadSlot();
  ThreadSlot(const ThreadSlot&) = delete;
  ThreadSlot& operator=(const ThreadSlot&) = delete;

  void* Get() const;
  void Set(void* value);

 private:
  unsigned key_;
  bool valid_;
};

}  // namespace nc::platform
