// Emscripten 3.1.6's file system keeps the replaced file's node in its name table when a rename
// lands on an existing file; once the new file is removed or renamed away, the old contents come
// back under that name. Every save here is "write a temporary, rename it over the file", so the
// replaced node is dropped from the table right after the rename.
var Module = typeof Module !== "undefined" ? Module : {};
Module.preRun = Module.preRun || [];
Module.preRun.unshift(function () {
  var rename = FS.rename;
  FS.rename = function (oldPath, newPath) {
    var replaced = null;
    try {
      var dir = FS.lookupPath(newPath, { parent: true }).node;
      replaced = FS.lookupNode(dir, PATH.basename(newPath));
    } catch (e) {
      // nothing at newPath
    }
    rename(oldPath, newPath);
    if (replaced && FS.lookupNode(FS.lookupPath(newPath, { parent: true }).node,
                                  PATH.basename(newPath)) !== replaced) {
      FS.hashRemoveNode(replaced);
    }
  };
});
