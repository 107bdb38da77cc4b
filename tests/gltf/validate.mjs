// node validate.mjs FILE.glb...: runs the Khronos glTF validator over each
// file and prints, per file, one line "FILE errors E warnings W" followed by
// its error and warning messages, one a line. Exit code 1 when any file has
// an error or cannot be read.
import { readFile } from 'node:fs/promises';
import validator from 'gltf-validator';

let failed = false;
for (const path of process.argv.slice(2)) {
  try {
    const bytes = new Uint8Array(await readFile(path));
    const report = await validator.validateBytes(bytes, { maxIssues: 200 });
    const findings = report.issues;
    console.log(`${path} errors ${findings.numErrors} warnings ${findings.numWarnings}`);
    for (const message of findings.messages)
      if (message.severity <= 1)
        console.log(`  ${message.severity === 0 ? 'error' : 'warning'} ${message.code} ${message.pointer ?? ''}: ${message.message}`);
    if (findings.numErrors > 0)
      failed = true;
  } catch (error) {
    console.log(`${path} unreadable: ${error}`);
    failed = true;
  }
}
process.exit(failed ? 1 : 0);
