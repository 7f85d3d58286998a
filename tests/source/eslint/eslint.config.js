// ESLint for the JScript files: ECMAScript 3 scripts under Windows Script
// Host, where a misspelt or unused name, a second declaration or dead code
// shows only when that line runs, and Wine's cscript hides even that.
"use strict";
const fs = require("fs");
const path = require("path");

const root = path.resolve(__dirname, "../../..");

// The client test scripts run behind the assertion library (run-script.sh
// puts it in front of each): its top-level names are theirs.
const assertLibrary = "tests/clients/lib/assert.js";
const assertNames = Object.fromEntries(
  [...fs.readFileSync(path.join(root, assertLibrary), "utf8").matchAll(/^(?:function|var) (\w+)/gm)]
    .map((match) => [match[1], "readonly"]));

module.exports = [
  {
    files: ["**/*.js"],
    languageOptions: {
      ecmaVersion: 3,
      sourceType: "script",
      globals: { WScript: "readonly", ActiveXObject: "readonly", Enumerator: "readonly", GetObject: "readonly" },
    },
    linterOptions: { reportUnusedDisableDirectives: "error" },
    rules: {
      "no-undef": "error",
      "no-unused-vars": ["error", { args: "after-used", caughtErrors: "none" }],
      "no-redeclare": "error",
      "no-unreachable": "error",
    },
  },
  {
    files: ["tests/clients/**/*.js"],
    ignores: [assertLibrary],
    languageOptions: { globals: assertNames },
  },
  {
    // The library's top-level names are for the scripts it is put in front of.
    files: [assertLibrary],
    rules: { "no-unused-vars": ["error", { vars: "local", args: "after-used" }] },
  },
];
