// A stand-in for the phone shell's `Capacitor` object, from what the stock
// adapter expects of it: a native platform flag and a file plugin over a
// map of paths in its data folder. A missing file is reported with the
// plugin's code, or (with `missingAs: 'message'`) only by its message.
// `fail(op, n)` makes the next n calls of that operation fail as a lock would.
export function capacitorStandIn(files = {}, { missingAs = 'code' } = {}) {
  const map = new Map(Object.entries(files));
  const failing = new Map();
  const calls = [];
  const missing = (path) => {
    const e = new Error(missingAs === 'code' ? 'File not found' : 'File does not exist.');
    if (missingAs === 'code') e.code = 'OS-PLUG-FILE-0008';
    e.path = path;
    return e;
  };
  const call = async (op, args, run) => {
    calls.push({ op, ...args });
    if (args.directory !== 'DATA') throw new Error('not the data folder: ' + args.directory);
    const left = failing.get(op) || 0;
    if (left > 0) {
      failing.set(op, left - 1);
      throw new Error('File is locked');
    }
    return run();
  };
  const isDir = (p) => [...map.keys()].some((k) => k.startsWith(p + '/'));
  const Filesystem = {
    readFile: (a) => call('readFile', a, () => {
      if (a.encoding !== 'utf8') throw new Error('expected utf8');
      if (!map.has(a.path)) throw missing(a.path);
      return { data: map.get(a.path) };
    }),
    writeFile: (a) => call('writeFile', a, () => {
      if (a.path.includes('/') && !a.recursive && !isDir(a.path.slice(0, a.path.lastIndexOf('/'))))
        throw new Error('parent folder missing');
      map.set(a.path, a.data);
      return { uri: 'file:///data/' + a.path };
    }),
    readdir: (a) => call('readdir', a, () => {
      if (!isDir(a.path)) throw missing(a.path);
      const pre = a.path + '/';
      const names = [...map.keys()].filter((k) => k.startsWith(pre)).map((k) => k.slice(pre.length))
        .filter((n) => !n.includes('/'));
      // Newer shells answer records, older ones plain names.
      return { files: names.map((name, i) => (i % 2 ? name : { name, type: 'file' })) };
    }),
    deleteFile: (a) => call('deleteFile', a, () => {
      if (!map.has(a.path)) throw missing(a.path);
      map.delete(a.path);
    }),
  };
  return {
    Capacitor: { isNativePlatform: () => true, Plugins: { Filesystem } },
    files: map,
    calls,
    fail: (op, n) => failing.set(op, n),
  };
}
