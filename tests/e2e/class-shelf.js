// The classes of the class scenarios on disk: a data directory seeded with a current class and
// a shelf of others, and the count of what a run of Mirvo has left there.
//
//   node class-shelf.js seed DATA_DIR N      the current class "1-A" and N - 1 shelved ones
//   node class-shelf.js count DATA_DIR N [--settled]
//
// count reads the state file sinif-durumu.json and every siniflar/*.sinif and prints one line
// of JSON: {current, classes, students, copies, unfinished} (unfinished: the half-written
// temporary files left in the folder). It exits with status 1, saying why, when a class of
// the seed is missing, a class or a student is there that the seed never had, a file
// is not a whole class, or a class is there twice, other than one copy of the current class
// that a switch cut short may leave on the shelf. With --settled no copy at all is allowed.
'use strict';

const fs = require('fs');
const path = require('path');

const PNG_DOT = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
const BALLOONS = fs.readFileSync(path.join(__dirname, '..', 'support', 'balloon-names.txt'), 'utf8').split('\n').filter(Boolean);
const NAMES = ['1-A', '2-B', '3-C', '4-D', '5-E', '6-F', '7-G', '8-H'];

// Class k of the seed: its name, and 5 + k students whose ids and names are its own.
function seedClass(k) {
  const students = [];
  for (let i = 0; i < 5 + k; i++) {
    students.push({
      id: `c${k}s${i}`,
      name: `${NAMES[k]} Öğrenci ${i + 1}`,
      photo: i % 3 === 0 ? PNG_DOT : '',
      balloon: BALLOONS[(k + i) % BALLOONS.length],
    });
  }
  return { className: NAMES[k], students };
}

function key(cls) {
  return JSON.stringify([cls.className, cls.students.map((s) => [s.id, s.name, s.photo, s.balloon])]);
}

function seed(dir, n) {
  fs.mkdirSync(path.join(dir, 'siniflar'), { recursive: true });
  fs.writeFileSync(path.join(dir, 'sinif-durumu.json'), JSON.stringify(seedClass(0)));
  for (let k = 1; k < n; k++) {
    const file = { app: 'Mirvo', version: 1, exportedAt: '2026-01-05T08:30:00.000Z', ...seedClass(k) };
    fs.writeFileSync(path.join(dir, 'siniflar', `seed${k}.sinif`), JSON.stringify(file, null, 2));
  }
}

function count(dir, n, settled) {
  const problems = [];
  const readClass = (file) => {
    let data;
    try {
      data = JSON.parse(fs.readFileSync(file, 'utf8'));
    } catch (e) {
      problems.push(`${path.basename(file)} is not a whole class file: ${e.message}`);
      return null;
    }
    if (!data || !Array.isArray(data.students)) {
      problems.push(`${path.basename(file)} holds no student list`);
      return null;
    }
    return data;
  };
  const current = readClass(path.join(dir, 'sinif-durumu.json'));
  const shelfDir = path.join(dir, 'siniflar');
  const shelfFiles = fs.existsSync(shelfDir) ? fs.readdirSync(shelfDir).filter((f) => f.endsWith('.sinif')).sort() : [];
  const shelved = shelfFiles.map((f) => readClass(path.join(shelfDir, f)));
  const expected = new Map();
  for (let k = 0; k < n; k++) expected.set(key(seedClass(k)), NAMES[k]);
  const seen = new Map();
  const all = [current, ...shelved].filter(Boolean);
  for (const cls of all) {
    const k = key(cls);
    if (!expected.has(k)) problems.push(`a class that the seed never had: ${cls.className}, ${cls.students.length} students`);
    seen.set(k, (seen.get(k) || 0) + 1);
  }
  for (const [k, name] of expected) if (!seen.has(k)) problems.push(`class ${name} is lost`);
  const doubled = [...seen].filter(([, times]) => times > 1);
  const copies = doubled.reduce((sum, [, times]) => sum + times - 1, 0);
  if (settled && copies > 0) problems.push(`${copies} class(es) twice after the page merged its leftovers`);
  if (!settled && (copies > 1 || (copies === 1 && (!current || doubled[0][0] !== key(current))))) {
    problems.push('a class twice that is not one copy of the current class');
  }
  // Every student of the seed once in the classes counted once each.
  const ids = new Map();
  for (const [k] of seen) {
    if (!expected.has(k)) continue;
    for (const [id] of JSON.parse(k)[1]) ids.set(id, (ids.get(id) || 0) + 1);
  }
  const wantStudents = [...expected.keys()].reduce((sum, k) => sum + JSON.parse(k)[1].length, 0);
  if ([...ids.values()].some((t) => t !== 1) || ids.size !== wantStudents) problems.push('a student lost or in two classes');
  const students = all.reduce((sum, cls) => sum + cls.students.length, 0);
  // Half-written files that a kill left behind: the shelf never lists them.
  const unfinished = fs.existsSync(shelfDir) ? fs.readdirSync(shelfDir).filter((f) => f.endsWith('.tmp')).length : 0;
  console.log(JSON.stringify({ current: current && current.className, classes: all.length, students, copies, unfinished }));
  for (const p of problems) console.error(p);
  return problems.length === 0;
}

const [, , what, dir, n, flag] = process.argv;
if (what === 'seed') seed(dir, Number(n));
else if (what === 'count') process.exit(count(dir, Number(n), flag === '--settled') ? 0 : 1);
else {
  console.error('usage: class-shelf.js seed|count DATA_DIR N [--settled]');
  process.exit(2);
}
