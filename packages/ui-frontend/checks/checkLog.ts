// What every check page writes for the host's page check: "[check] …" lines on the console,
// "fail …" for a failed check, and a runner that turns a thrown error into a failure.
export const say = (line: string) => console.log(`[check] ${line}`);
export const fail = (why: string) => say(`fail ${why}`);

export async function check(name: string, body: () => Promise<void>) {
  try {
    await body();
  } catch (err) {
    fail(`${name}: ${err instanceof Error ? err.message : String(err)}`);
  }
}
