// Runs before the game starts: the data folder is memory backed by the page's IndexedDB. The
// saved profile is read in before main() runs; after each save the game asks for it to be
// written back (Module.htPersist), and copies asked for while one runs are folded into one.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  if (typeof IDBFS === "undefined" || typeof indexedDB === "undefined") return;
  var dir = "/home/web_user/.local/share/hordetown";
  FS.mkdirTree(dir);
  FS.mount(IDBFS, {}, dir);
  addRunDependency("hordetown-profile");
  FS.syncfs(true, function (err) {
    if (err) {
      console.warn("hordetown: the saved profile could not be read (" + err + "); starting afresh");
    } else {
      var files = FS.readdir(dir).filter(function (n) { return n !== "." && n !== ".."; });
      console.log(files.length ? "hordetown: profile found: " + files.join(", ") : "hordetown: no profile yet");
    }
    removeRunDependency("hordetown-profile");
  });
  var running = false, again = false;
  Module.htPersisted = 0;  // copies finished: the browser test waits on it
  Module.htPersist = function () {
    if (running) { again = true; return; }
    running = true;
    FS.syncfs(false, function (err) {
      running = false;
      if (err) console.warn("hordetown: the profile could not be stored (" + err + ")");
      else if (++Module.htPersisted === 1) console.log("hordetown: profile stored");
      if (again) { again = false; Module.htPersist(); }
    });
  };
});
