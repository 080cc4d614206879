// Front-end benchmarks: `npm run bench -w @fennorbeck/ui-frontend`.
import { benchDocumentStore } from "./documentStore";
import { benchEngineRequests } from "./engineRequests";
import { benchPoolQueue } from "./poolQueue";
import { benchRunSheet } from "./runSheet";
import { benchThreadMatching } from "./threadMatching";
import { benchOrganize } from "./organize";
import { benchCommands } from "./commands";
import { benchSelection } from "./selection";
import { benchInspector } from "./inspector";
import { benchNodeEditing } from "./nodeEditing";
import { benchLineArtImport } from "./lineArtImport";
import { benchShapes } from "./shapes";
import { benchAnimator } from "./animator";

const results = [
  benchDocumentStore(),
  benchEngineRequests(),
  await benchPoolQueue(),
  benchRunSheet(),
  await benchThreadMatching(),
  benchOrganize(),
  benchCommands(),
  benchSelection(),
  benchInspector(),
  benchNodeEditing(),
  benchLineArtImport(),
  benchShapes(),
  benchAnimator(),
];
for (const r of results) {
  console.log(`${r.name}`);
  for (const [label, value] of r.lines) console.log(`  ${label.padEnd(34)} ${value}`);
}
