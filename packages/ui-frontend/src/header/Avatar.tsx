// The account picture, or initials on the accent colour. Only https pictures are loaded: account
// metadata is outside input and must not make the page fetch other schemes.
import { useEffect, useState } from "react";

export interface AvatarProps {
  avatarUrl?: string | null;
  displayName?: string | null;
  email?: string | null;
  size?: number;
}

export function avatarInitials(displayName?: string | null, email?: string | null): string {
  const source = displayName?.trim() || (email ?? "").split("@")[0].trim();
  const words = source.split(/[\s._-]+/).filter((w) => w !== "");
  if (words.length === 0) return "";
  const letters =
    words.length === 1
      ? [...words[0]].slice(0, 2).join("")
      : [...words[0]][0] + [...words[words.length - 1]][0];
  return letters.toUpperCase();
}

export function safeAvatarUrl(url?: string | null): string | null {
  if (!url) return null;
  try {
    return new URL(url).protocol === "https:" ? url : null;
  } catch {
    return null;
  }
}

export function Avatar({ avatarUrl, displayName, email, size = 28 }: AvatarProps) {
  const url = safeAvatarUrl(avatarUrl);
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [url]);
  const box = { width: size, height: size, borderRadius: "50%", flex: "none" } as const;
  if (url && !failed) {
    return (
      <img
        src={url}
        alt=""
        width={size}
        height={size}
        style={{ ...box, objectFit: "cover" }}
        onError={() => setFailed(true)}
        referrerPolicy="no-referrer"
      />
    );
  }
  return (
    <span
      aria-hidden="true"
      className="avatar-initials"
      style={{
        ...box,
        display: "inline-flex",
        alignItems: "center",
        justifyContent: "center",
        background: "var(--accent-bg)",
        color: "var(--accent-fg)",
        fontSize: Math.round(size * 0.38),
        fontWeight: 600,
      }}
    >
      {avatarInitials(displayName, email)}
    </span>
  );
}
