// Small pictures shared by the engine tests.

// A 1x1 RGBA PNG holding (255, 128, 0, 64).
export const PNG_1X1 = Uint8Array.from(
  Buffer.from(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP438DgAAAFwQHAlgyCpgAAAABJRU5ErkJggg==",
    "base64",
  ),
);
