// Run under node, the program sees the process's environment as a native program does
// (its state folders, its test settings), not the small one of its own it would get.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  if (typeof process === 'object' && process.env) Object.assign(ENV, process.env);
});
