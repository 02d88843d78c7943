// A stand-in for the desktop host's bridge (`BrelvanoHost`) with its file
// and path services over a map, answering as the host does: promises,
// coded errors, directory entries with a file flag. The application data
// folder does not exist until something makes it. `fail(op, n)` makes the
// next n calls of that operation fail as a locked file would.
export function hostStandIn(files = {}, { withFs = true } = {}) {
  const map = new Map(Object.entries(files));
  const dirs = new Set();
  for (const k of map.keys()) if (k.includes('/')) dirs.add(k.slice(0, k.lastIndexOf('/')));
  const failing = new Map();
  const calls = [];
  const coded = (code, detail) => Object.assign(new Error(code + ': ' + detail), { code });
  const call = async (op, path, opts, run) => {
    calls.push({ op, path });
    if (!opts || opts.baseDir !== 'AppData') throw coded('E_BAD_PARAMS', 'baseDir must be AppData');
    const left = failing.get(op) || 0;
    if (left > 0) {
      failing.set(op, left - 1);
      throw coded('E_IO', path + ': locked');
    }
    return run();
  };
  const parentOk = (p) => !p.includes('/') ? dirs.has('') : dirs.has(p.slice(0, p.lastIndexOf('/')));
  const fs = {
    BaseDirectory: Object.freeze({ AppData: 'AppData' }),
    exists: (p, o) => call('exists', p, o, () => map.has(p) || dirs.has(p)),
    readTextFile: (p, o) => call('readTextFile', p, o, () => {
      if (!map.has(p)) throw coded('E_NOT_FOUND', p);
      return map.get(p);
    }),
    writeTextFile: (p, t, o) => call('writeTextFile', p, o, () => {
      if (!parentOk(p)) throw coded('E_NOT_FOUND', p + ': no such folder');
      map.set(p, String(t));
    }),
    mkdir: (p, o) => call('mkdir', p, o, () => {
      if (!o.recursive) throw coded('E_BAD_PARAMS', 'expected recursive');
      dirs.add('');
      const parts = p.split('/');
      for (let i = 1; i <= parts.length; i++) dirs.add(parts.slice(0, i).join('/'));
    }),
    readDir: (p, o) => call('readDir', p, o, () => {
      if (!dirs.has(p)) throw coded('E_NOT_FOUND', p);
      const pre = p + '/';
      const out = [...map.keys()].filter((k) => k.startsWith(pre) && !k.slice(pre.length).includes('/'))
        .map((k) => ({ name: k.slice(pre.length), isFile: true }));
      for (const d of dirs) if (d.startsWith(pre) && !d.slice(pre.length).includes('/')) out.push({ name: d.slice(pre.length), isFile: false });
      return out;
    }),
    remove: (p, o) => call('remove', p, o, () => {
      if (!map.has(p)) throw coded('E_NOT_FOUND', p);
      map.delete(p);
    }),
  };
  const host = { dialog: { message: async () => 'Ok', save: async () => null }, path: { appDataDir: async () => '/home/shop/.local/share/brelvano' } };
  if (withFs) host.fs = fs;
  return { BrelvanoHost: host, files: map, dirs, calls, fail: (op, n) => failing.set(op, n) };
}
