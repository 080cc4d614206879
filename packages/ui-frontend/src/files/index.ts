export * from "./registry";
export * from "./sniff";
export * from "./pictures";
export * from "./importPattern";
export * from "./project";
export * from "./autosave";
export { MAX_ARCHIVE_ENTRIES, MAX_ARCHIVE_UNPACKED } from "./zipRead";
