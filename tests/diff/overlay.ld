/* An overlay module: header first, then code and constants, at the address main reserved
   (ov_base). It has no data of its own. */
SECTIONS {
  . = ov_base;
  .ovhdr : { KEEP(*(.ovhdr)) }
  .text : { *(.text .text.* .glue_7 .glue_7t .vfp11_veneer .v4_bx) *(.rodata .rodata.*) }
  /DISCARD/ : { *(.ARM.exidx* .ARM.extab* .comment .data .data.* .bss .bss.*) }
}
