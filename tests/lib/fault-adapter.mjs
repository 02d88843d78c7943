// A storage adapter for store tests: files in a map, every call recorded,
// and one planned fault at the k-th call of the kind it needs. Answers come
// back as promises, as the desktop host's do.
//
// Fault kinds (`at` counts from 1):
//   failOnce      call `at` (any call) fails with the adapter's coded error
//   failFrom      call `at` and every later call fail
//   locked        calls `at` .. `at`+LOCK_CALLS-1 fail, then all works again
//   tear0, tear1, tearHalf, tearAllButOne
//                 write `at` stores only 0 / 1 / half / all but one
//                 characters and reports success
//   flipBit       read `at` of a non-empty file answers with one bit changed
//   truncate      read `at` of a non-empty file answers with its first half
//   listShort     listing `at` answers without its last half of the names
//   diskFull      write `at` stores half and fails; every later write fails
//                 and stores nothing (E_DISK_FULL, as the desktop host says)
//   crash         the program stops dead before call `at`: it and every later
//                 call fail with CRASH and change nothing
//   crashTorn     write `at` stores half, then the program stops dead
export const LOCK_CALLS = 3;
export const CRASH = 'E_TEST_CRASH';

export const FAULT_KINDS = ['failOnce', 'failFrom', 'locked', 'tear0', 'tear1', 'tearHalf', 'tearAllButOne',
  'flipBit', 'truncate', 'listShort', 'diskFull', 'crash', 'crashTorn'];

const WRITE_FAULTS = new Set(['tear0', 'tear1', 'tearHalf', 'tearAllButOne', 'diskFull', 'crashTorn']);
const READ_FAULTS = new Set(['flipBit', 'truncate']);

function coded(code, detail) {
  const e = new Error(code + ': ' + detail);
  e.code = code;
  e.detail = detail;
  return e;
}

const errorFor = (op, detail) => coded(op === 'read' || op === 'list' ? 'E_READ' : 'E_WRITE', detail);

// One bit of the middle character changed (the payload of a sealed file).
function flipMiddleBit(text) {
  const i = Math.floor(text.length / 2);
  return text.slice(0, i) + String.fromCharCode(text.charCodeAt(i) ^ 0x04) + text.slice(i + 1);
}

function tornLength(kind, n) {
  if (kind === 'tear0') return 0;
  if (kind === 'tear1') return Math.min(1, n);
  if (kind === 'tearAllButOne') return Math.max(0, n - 1);
  return Math.floor(n / 2);
}

/**
 * @param {Map<string,string>|Object<string,string>} files copied, never shared
 * @param {{kind: string, at: number}|null} fault
 * @param {{paths?: {file: string, backupsDir: string}}} [opts]
 */
export function faultAdapter(files, fault = null, opts = {}) {
  const map = new Map(files instanceof Map ? files : Object.entries(files || {}));
  const calls = [];
  const state = { reached: false, dead: false, diskFull: false, lockedLeft: 0, counter: 0 };

  // Which calls count toward `at` for this fault kind.
  const counts = (op, path) => {
    if (!fault) return false;
    if (WRITE_FAULTS.has(fault.kind)) return op === 'write';
    if (READ_FAULTS.has(fault.kind)) return op === 'read' && !!map.get(path);
    if (fault.kind === 'listShort') return op === 'list';
    return true;
  };

  function call(op, path, text, run) {
    calls.push(op === 'write' ? { op, path, text } : { op, path });
    if (state.dead) return Promise.reject(coded(CRASH, 'stopped'));
    let hit = false;
    if (counts(op, path) && ++state.counter === fault.at) {
      hit = true;
      state.reached = true;
    }
    const k = fault && fault.kind;
    try {
      if (hit && k === 'crash') {
        state.dead = true;
        throw coded(CRASH, 'stopped');
      }
      if (hit && k === 'failOnce') throw errorFor(op, 'failed once');
      if (hit && k === 'failFrom') state.failing = true;
      if (state.failing) throw errorFor(op, 'failing');
      if (hit && k === 'locked') state.lockedLeft = LOCK_CALLS;
      if (state.lockedLeft > 0) {
        state.lockedLeft--;
        throw errorFor(op, 'locked');
      }
      if (op === 'write') {
        if (state.diskFull) throw coded('E_DISK_FULL', 'disk full');
        if (hit && WRITE_FAULTS.has(k)) {
          map.set(path, text.slice(0, tornLength(k, text.length)));
          if (k === 'diskFull') {
            state.diskFull = true;
            throw coded('E_DISK_FULL', 'disk full');
          }
          if (k === 'crashTorn') {
            state.dead = true;
            throw coded(CRASH, 'stopped');
          }
          return Promise.resolve(undefined);
        }
      }
      let value = run();
      if (hit && k === 'flipBit') value = flipMiddleBit(value);
      if (hit && k === 'truncate') value = value.slice(0, Math.floor(value.length / 2));
      if (hit && k === 'listShort') value = value.slice(0, Math.floor(value.length / 2));
      return Promise.resolve(value);
    } catch (e) {
      return Promise.reject(e);
    }
  }

  const adapter = {
    kind: 'test',
    paths: opts.paths || { file: 'stock.bvstock', backupsDir: 'backups' },
    join: (dir, name) => dir + '/' + name,
    read: (path) => call('read', path, undefined, () => (map.has(path) ? map.get(path) : null)),
    write: (path, text) => call('write', path, String(text), () => void map.set(path, String(text))),
    list: (dir) => call('list', dir, undefined, () =>
      [...map.keys()].filter((k) => k.startsWith(dir + '/')).map((k) => k.slice(dir.length + 1))),
    remove: (path) => call('remove', path, undefined, () => void map.delete(path)),
  };
  return { adapter, files: map, calls, state };
}
