// A launcher's part of xdg-activation, spoken on the compositor's socket: asks for an
// activation token as a launcher does before it starts a program, and returns it. The
// wire protocol is small enough to write by hand: little-endian words, a header of the
// object id and (size << 16 | opcode), strings with their length and padding.
import { createConnection } from 'node:net';

const DISPLAY = 1;

function message(object, opcode, args) {
  const parts = args.map(([kind, value]) => {
    if (kind === 'uint') {
      const b = Buffer.alloc(4);
      b.writeUInt32LE(value);
      return b;
    }
    const text = Buffer.from(`${value}\0`, 'utf8');
    const b = Buffer.alloc(4 + Math.ceil(text.length / 4) * 4);
    b.writeUInt32LE(text.length);
    text.copy(b, 4);
    return b;
  });
  const body = Buffer.concat(parts);
  const header = Buffer.alloc(8);
  header.writeUInt32LE(object);
  header.writeUInt32LE(((8 + body.length) << 16) | opcode, 4);
  return Buffer.concat([header, body]);
}

function readString(buffer, at) {
  const length = buffer.readUInt32LE(at);
  return { value: buffer.toString('utf8', at + 4, at + 4 + Math.max(0, length - 1)), next: at + 4 + Math.ceil(length / 4) * 4 };
}

/** A fresh activation token from the compositor at `socketPath` (an absolute path). */
export function activationToken(socketPath, { appId, timeout = 5000 } = {}) {
  return new Promise((resolve, reject) => {
    const socket = createConnection(socketPath);
    const REGISTRY = 2, SYNC = 3, ACTIVATION = 4, TOKEN = 5;
    let pending = Buffer.alloc(0);
    let activationName;
    const timer = setTimeout(() => finish(new Error('no activation token from the compositor in time')), timeout);
    function finish(error, token) {
      clearTimeout(timer);
      socket.destroy();
      if (error) reject(error);
      else resolve(token);
    }
    socket.on('error', (error) => finish(error));
    socket.on('connect', () => {
      socket.write(message(DISPLAY, 1, [['uint', REGISTRY]])); // wl_display.get_registry
      socket.write(message(DISPLAY, 0, [['uint', SYNC]])); // wl_display.sync: every global is in by its done
    });
    socket.on('data', (chunk) => {
      pending = Buffer.concat([pending, chunk]);
      while (pending.length >= 8) {
        const object = pending.readUInt32LE(0);
        const word = pending.readUInt32LE(4);
        const size = word >>> 16;
        const opcode = word & 0xffff;
        if (pending.length < size) return;
        const body = pending.subarray(8, size);
        pending = pending.subarray(size);
        if (object === DISPLAY && opcode === 0) {
          finish(new Error(`the compositor refused: ${readString(body, 8).value}`));
          return;
        }
        if (object === REGISTRY && opcode === 0) {
          const name = body.readUInt32LE(0);
          if (readString(body, 4).value === 'xdg_activation_v1') activationName = name;
        } else if (object === SYNC && opcode === 0) {
          if (activationName === undefined) {
            finish(new Error('the compositor offers no xdg_activation_v1'));
            return;
          }
          socket.write(message(REGISTRY, 0, [['uint', activationName], ['string', 'xdg_activation_v1'], ['uint', 1], ['uint', ACTIVATION]]));
          socket.write(message(ACTIVATION, 1, [['uint', TOKEN]])); // get_activation_token
          if (appId) socket.write(message(TOKEN, 1, [['string', appId]])); // set_app_id
          socket.write(message(TOKEN, 3, [])); // commit
        } else if (object === TOKEN && opcode === 0) {
          finish(undefined, readString(body, 0).value);
          return;
        }
      }
    });
  });
}
