// The page's files share one scope, so a name used and defined nowhere, or
// defined and used nowhere, is found here before a user meets it.
import test from 'node:test';
import assert from 'node:assert/strict';
import { checkNames } from '../../../tools/check-names.mjs';

test('every name the page files use is defined, and every top-level name is used', () => {
  assert.deepEqual(checkNames(), []);
});
