// The worker thread that performs asynchronous fork requests, one at a time
// in submission order.
#pragma once

namespace fm {

// Starts the worker; called once, by the first submission.
void StartWorker();

}  // namespace fm
