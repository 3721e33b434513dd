// Validates a CycloneDX 1.6 bill of materials in JSON with CycloneDX's own
// library (its JSON schemas, checked strictly by ajv): prints "valid", or
// what is wrong and exits with 1.
//
// Usage: node validate.mjs BOM.json
import { readFileSync } from 'node:fs';
import { Spec, Validation } from '@cyclonedx/cyclonedx-library';

const text = readFileSync(process.argv[2], 'utf8');
const errors = await new Validation.JsonStrictValidator(Spec.Version.v1dot6).validate(text);
if (errors === null) {
  console.log('valid');
} else {
  console.log(JSON.stringify(errors, null, 2));
  process.exit(1);
}
