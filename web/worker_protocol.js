'use strict';
// How the page and its workers speak, the same for every worker: a request
// is { id, kind, ...its fields }, and every message about it carries its id:
// { id, reply, value } for each part of the answer, the last part named
// 'done', or { id, error } when it failed. Part of the page's scripts and
// of every worker's text.

// The page's side: a worker of `source` (its text) to send requests to.
// request(kind, fields, { transfer, onReply }) gives a Promise of the value
// of its 'done' part; onReply(reply, value) gets every part before it. end()
// stops the worker, and the requests still open fail with `why`.
function connectWorker(worker) {
  const open = new Map();
  let next = 0;
  const failAll = (why) => {
    for (const { reject } of open.values()) reject(new Error(why));
    open.clear();
  };
  worker.onmessage = (event) => {
    const { id, reply, value, error } = event.data;
    const wait = open.get(id);
    if (!wait) return;
    if (error !== undefined) {
      open.delete(id);
      wait.reject(new Error(error));
    } else if (reply === 'done') {
      open.delete(id);
      wait.resolve(value);
    } else if (wait.onReply) {
      wait.onReply(reply, value);
    }
  };
  worker.onerror = (event) => {
    event.preventDefault();
    failAll(event.message || 'the browser stopped the worker');
  };
  return {
    worker,
    request(kind, fields = {}, { transfer = [], onReply = null } = {}) {
      return new Promise((resolve, reject) => {
        const id = ++next;
        open.set(id, { resolve, reject, onReply });
        worker.postMessage(Object.assign({}, fields, { id, kind }), transfer);
      });
    },
    end(why = 'the worker was ended') {
      worker.terminate();
      failAll(why);
    },
  };
}

// The worker's side: each request goes to handlers[kind](request, reply),
// where reply(name, value, transfer) sends a part of the answer; what the
// handler returns, { value, transfer }, is the 'done' part.
function serveRequests(handlers) {
  self.onmessage = async (event) => {
    const request = event.data;
    const { id, kind } = request;
    const reply = (name, value, transfer = []) => self.postMessage({ id, reply: name, value }, transfer);
    try {
      const handler = handlers[kind];
      if (!handler) throw new Error('no request of the kind ' + kind);
      const { value = null, transfer = [] } = (await handler(request, reply)) || {};
      reply('done', value, transfer);
    } catch (error) {
      self.postMessage({ id, error: String(error && error.message || error) });
    }
  };
}
