// Runs the Khronos glTF Validator over each file given; prints one line per
// file and exits 1 when any has an error or a warning.
//   node validate_gltf.js VALIDATOR_DIR FILE...
const fs = require('fs');
const path = require('path');
const validator = require(path.resolve(process.argv[2]));

(async () => {
  let bad = 0;
  for (const file of process.argv.slice(3)) {
    const report = await validator.validateBytes(new Uint8Array(fs.readFileSync(file)), {
      uri: path.basename(file),
      maxIssues: 0,
    });
    const { numErrors, numWarnings } = report.issues;
    console.log(`${path.basename(file)}: ${numErrors} errors, ${numWarnings} warnings`);
    if (numErrors > 0 || numWarnings > 0) {
      bad++;
      for (const m of report.issues.messages) console.log(`  ${m.code}: ${m.message} (${m.pointer || ''})`);
    }
  }
  process.exit(bad ? 1 : 0);
})().catch((e) => {
  console.error(e);
  process.exit(2);
});
