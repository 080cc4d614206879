// Small line icons for the panels, drawn in the current text colour.
const base = { width: 14, height: 14, viewBox: "0 0 16 16", fill: "none", stroke: "currentColor", strokeWidth: 1.5, "aria-hidden": true } as const;

export function LockIcon({ locked }: { locked: boolean }) {
  return (
    <svg {...base}>
      <rect x="3" y="7" width="10" height="7" rx="1.5" />
      <path d={locked ? "M5.5 7V5a2.5 2.5 0 0 1 5 0v2" : "M5.5 7V5a2.5 2.5 0 0 1 4.9-.7"} />
    </svg>
  );
}

export function FolderIcon() {
  return (
    <svg {...base}>
      <path d="M2 4.5h4l1.5 1.5H14v6.5H2z" />
    </svg>
  );
}
