// A touch screen for the page tests: fingers put down, moved and lifted through the browser's
// own touch input (Input.dispatchTouchEvent), so several fingers can be on the page at once.
// The page must be in a context made with hasTouch: true.
'use strict';

// Returns an object whose methods each send one touch event:
//   down({1: [x, y], 2: [x, y]})  puts the given fingers down (others stay where they are)
//   move({1: [x, y]})             moves the given fingers
//   up([1, 2])                    lifts the given fingers
//   tap(x, y)                     one finger down and up at once
//   slide(finger, [x, y], steps)  moves a finger there in equal steps
//   replay(x, y, heldMs)          one finger as a touch service that holds each touch until it
//                                 lifts delivers it: its start, stamped heldMs before its end,
//                                 and its end, sent back to back
async function touchScreen(page) {
  const cdp = await page.context().newCDPSession(page);
  const fingers = new Map();
  const points = (ids) => ids.map((id) => ({ id, x: fingers.get(id)[0], y: fingers.get(id)[1] }));
  // touchStart and touchMove carry every finger on the screen, touchEnd only the lifted ones.
  const send = (type, ids, timestamp) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points(ids), timestamp });
  return {
    async down(placed) {
      for (const [id, at] of Object.entries(placed)) fingers.set(Number(id), at);
      await send('touchStart', [...fingers.keys()]);
    },
    async move(moved) {
      for (const [id, at] of Object.entries(moved)) fingers.set(Number(id), at);
      await send('touchMove', [...fingers.keys()]);
    },
    async up(ids) {
      await send('touchEnd', ids);
      for (const id of ids) fingers.delete(id);
    },
    async tap(x, y) {
      await this.down({ 9: [x, y] });
      await this.up([9]);
    },
    async replay(x, y, heldMs = 0) {
      // No touch can have started before the page did: the browser would stamp such a start
      // at the page's own start, and the touch would seem held for less. So the lift waits
      // until the page is older than the hold.
      const age = Date.now() - (await page.evaluate(() => performance.timeOrigin));
      if (age < heldMs + 50) await new Promise((r) => setTimeout(r, heldMs + 50 - age));
      const lift = Date.now() / 1000;
      fingers.set(9, [x, y]);
      await send('touchStart', [9], lift - heldMs / 1000);
      await send('touchEnd', [9], lift);
      fingers.delete(9);
    },
    async slide(finger, [x, y], steps = 12) {
      const [x0, y0] = fingers.get(finger);
      for (let i = 1; i <= steps; i++) {
        await this.move({ [finger]: [x0 + ((x - x0) * i) / steps, y0 + ((y - y0) * i) / steps] });
      }
    },
  };
}

module.exports = { touchScreen };
