// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { createDragGhost } from "./rowDrag";

describe("touch drag ghost", () => {
  it("copies the row without ids or data attributes, out of the pointer's and screen readers' way, and follows the pointer", () => {
    const row = document.createElement("div");
    row.id = "row-1";
    row.dataset.layerId = "a";
    row.dataset.slotUpper = "{}";
    row.innerHTML = `<span id="name" data-x="1">Rectangle</span>`;
    document.body.appendChild(row);
    row.getBoundingClientRect = () => ({ left: 5, top: 100, width: 200, height: 30, right: 205, bottom: 130, x: 5, y: 100, toJSON() {} });

    const ghost = createDragGhost(row, 110);
    const el = document.querySelector<HTMLElement>("[data-drag-ghost]")!;
    expect(el.textContent).toBe("Rectangle");
    expect(el.getAttribute("aria-hidden")).toBe("true");
    expect(el.style.pointerEvents).toBe("none");
    expect(el.style.position).toBe("fixed");
    expect(document.querySelectorAll("[id], [data-layer-id], [data-x]")).toHaveLength(2); // the row and its span only
    expect(el.style.top).toBe("100px");
    ghost.moveTo(160);
    expect(el.style.top).toBe("150px");
    ghost.remove();
    expect(document.querySelector("[data-drag-ghost]")).toBeNull();
  });
});
