#include "platform/thread_slot.h"

#include <pthread.h>

namespace nc::platform {

static_assert(sizeof(pthread_key_t) <= sizeof(unsigned), "a key fits the slot");

ThreadSlot::ThreadSlot() {
  pthread_key_t key;
  valid_ = pthread_key_create(&key, nullptr) == 0;
  key_ = valid_ ? static_cast<unsigned>(key) : 0;
  // A process out of keys gets a slot that holds nothing.
}

ThreadSlot::~ThreadSlot() {
  if (valid_) pthread_key_delete(static_cast<pthread_key_t>(key_));
}

void* ThreadSlot::Get() const {
  return valid_ ? pthread_getspecific(static_cast<pthread_key_t>(key_)) : nullptr;
}

void ThreadSlot::Set(void* value) {
  if (valid_) pthread_setspecific(static_cast<pthread_key_t>(key_), value);
}

}  // namespace nc::platform
