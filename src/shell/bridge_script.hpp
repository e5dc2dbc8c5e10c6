/*
 * Each call from the page becomes one tagged string posted to the native handler, and the promise
 * of that post carries the tagged reply, which settle turns into a value or a throw. Subscriptions
 * live in a callback table keyed by the id the shell returns. An event can reach the page before
 * the reply that carries its id, so emit parks payloads while a listen is pending, and the listen
 * continuation replays them once its callback is registered.
 */
#pragma once
// The page's side of the bridge, injected at document start into the top frame of the
// app's own origin only. It defines window.pasteloBridge (invoke, listen) and nothing else
// of the shell; the shell answers through the reply of each message and delivers events
// by calling window.__pasteloBridgeEmit(id, payloadText).
#include <string_view>

namespace pastelo::bridge {

// The early return leaves the page untouched when the native channel is absent, and keeps a second
// run from replacing the first one's tables. Parking is bounded: at most 16 payloads per id, and
// once 64 ids are parked nothing more is queued. For example, the reply "r7" parses to id 7, the
// payloads parked under 7 run in arrival order, and leftovers of other ids are cleared if no
// listen is still pending.
inline constexpr std::string_view BRIDGE_SCRIPT = R"JS((() => {
  'use strict';
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.pastelo;
  if (!channel || Object.prototype.hasOwnProperty.call(window, 'pasteloBridge')) return;
  const post = (text) => channel.postMessage(text);
  const settle = (reply) => {
    const tag = reply.charAt(0);
    const body = reply.slice(1);
    if (tag === 'r') return JSON.parse(body);
    if (tag === 'j') throw JSON.parse(body);
    throw body;
  };

  const callbacks = new Map();
  // Events that reach the page before the subscription's id is known here.
  const early = new Map();
  let pendingListens = 0;

  const run = (callback, payloadText) => {
    let payload;
    try {
      payload = JSON.parse(payloadText);
    } catch (error) {
      return;
    }
    try {
      callback(payload);
    } catch (error) {
      setTimeout(() => { throw error; });
    }
  };

  const emit = (id, payloadText) => {
    const callback = callbacks.get(id);
    if (callback) return run(callback, payloadText);
    if (pendingListens === 0 || early.size >= 64) return;
    const queue = early.get(id) || [];
    if (queue.length < 16) queue.push(payloadText);
    early.set(id, queue);
  };

  const invoke = (command, args) => {
    let text;
    try {
      text = 'i' + String(command) + '\n' + JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(String(error));
    }
    return post(text).then(settle);
  };

  const listen = (event, callback) => {
    if (typeof callback !== 'function') return Promise.reject('listen: the callback must be a function');
    pendingListens += 1;
    return post('l' + String(event)).then((reply) => {
      pendingListens -= 1;
      const id = Number(settle(reply));
      callbacks.set(id, callback);
      const queued = early.get(id) || [];
      early.delete(id);
      if (pendingListens === 0) early.clear();
      for (const payloadText of queued) run(callback, payloadText);
      let active = true;
      return () => {
        if (!active) return;
        active = false;
        callbacks.delete(id);
        post('u' + id).catch(() => {});
      };
    }, (error) => {
      pendingListens -= 1;
      throw error;
    });
  };

  Object.defineProperty(window, '__pasteloBridgeEmit', { value: emit });
  Object.defineProperty(window, 'pasteloBridge', {
    value: Object.freeze({ invoke, listen }),
    enumerable: true,
  });
})();
)JS";

}  // namespace pastelo::bridge
