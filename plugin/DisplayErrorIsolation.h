#pragma once
// The plug-in's own X errors stay with the plug-in.
//
// Xlib has one error handler per process. A host sets its own (a GTK host's
// exits on any error it did not expect); the framework sets one only in a
// stand-alone application, never in a plug-in. So an error on the
// framework's display connection (a query on a window that another client
// destroyed a moment before, which is normal between clients) would reach
// the host's handler and end the host.
//
// While the framework's connection is open, a handler of ours sits in front
// of the host's: it takes every error of that connection (the plug-in's code
// and the framework's own event loop both treat a failed request as "no
// such window") and passes every other connection's errors to the handler
// it replaced, unchanged. When the connection closes (the last instance has
// gone) the handler it replaced is put back, unless another handler was set
// over ours meanwhile (another plug-in chaining to ours): then ours stays,
// passing everything on, and the library is kept loaded, so that no handler
// ever calls into unloaded code.
namespace vk::plugin {

// After each entry call that made an instance: when the framework has a
// display connection, it becomes the one whose errors are kept, and the
// handler is set (once). Any thread; a no-op without X.
void isolateFrameworkDisplayErrors();

// After an instance has closed: when the framework's connection has closed
// since, the handler goes as described above.
void releaseDisplayErrorHandlerIfClosed();

// Errors of the framework's connection taken so far (for the test host and
// tests).
unsigned long isolatedDisplayErrors();

} // namespace vk::plugin
